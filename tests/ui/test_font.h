// The font the dialog tests draw with: IPA Gothic, installed with the engine's
// test fonts; null when it is not.
#pragma once

#include <memory>
#include <utility>

#include "ui/dialog_font.h"

namespace quillo::ui {

inline DialogFont* ipaGothic() {
  static std::unique_ptr<DialogFont> font = [] {
    FontCatalog catalog = listInstalledFonts();
    for (size_t i = 0; i < catalog.families.size(); ++i) {
      if (catalog.families[i].name == "IPAゴシック") {
        return std::make_unique<DialogFont>(std::move(catalog), static_cast<int32_t>(i));
      }
    }
    return std::unique_ptr<DialogFont>();
  }();
  return font.get();
}

}  // namespace quillo::ui
