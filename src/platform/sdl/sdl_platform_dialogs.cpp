// SdlPlatform's dialogs: the engine's own dialog windows (sdl_dialogs.h), and
// SDL's message box where none can be made.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sdl/sdl_dialogs.h"
#include "platform/sdl/sdl_platform.h"
#include "ui/dialog_view.h"

namespace quillo {
namespace {

// Pairs the answer a button gives with the label SDL's own box shows on it.
struct ButtonChoice {
  MessageAnswer answer;
  const char* label;
};

// Indexed by MessageButtons. Buttons in display order: the first answers
// Return, the last answers Escape.
struct ButtonSet {
  // Only the first `count` entries are filled; the rest stay zeroed and are never read.
  ButtonChoice choices[3];
  int count;
};

// The first choice of each set is also what messageBox answers when no box at all can be shown.
constexpr ButtonSet buttonSets[] = {
    {{{MessageAnswer::ok, "OK"}}, 1},
    {{{MessageAnswer::ok, "OK"}, {MessageAnswer::cancel, "Cancel"}}, 2},
    {{{MessageAnswer::yes, "Yes"}, {MessageAnswer::no, "No"}}, 2},
    {{{MessageAnswer::yes, "Yes"}, {MessageAnswer::no, "No"}, {MessageAnswer::cancel, "Cancel"}},
     3},
};

// The last resort when no box appears; flushed so the text is out even if the program ends right
// after.
void echoMessage(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "[message] %s\n%s\n\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

// Any icon other than error and warning shows SDL's information icon.
uint32_t iconFlagOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::error:
      return SDL_MESSAGEBOX_ERROR;
    case MessageIcon::warning:
      return SDL_MESSAGEBOX_WARNING;
    default:
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

// Cancel, yes and no map to their own answers; any other button, OK included, answers ok.
MessageAnswer answerOf(ui::DialogButton button) {
  switch (button) {
    case ui::DialogButton::cancel:
      return MessageAnswer::cancel;
    case ui::DialogButton::yes:
      return MessageAnswer::yes;
    case ui::DialogButton::no:
      return MessageAnswer::no;
    default:
      return MessageAnswer::ok;
  }
}

}  // namespace

// Must always answer. When neither box shows, the text goes to stderr and the set's first button
// is taken: Yes for the Yes/No/Cancel set.
MessageAnswer SdlPlatform::messageBox(const std::string& caption, const std::string& text,
                                      MessageButtons buttons) {
  if (const std::optional<MessageAnswer> answer = anyMessageBox({caption, text, buttons})) {
    return *answer;
  }
  echoMessage(caption, text);
  return buttonSets[static_cast<int>(buttons)].choices[0].answer;
}

// Unlike messageBox, an unshown box yields none, so the caller can tell that nothing was seen.
std::optional<MessageAnswer> SdlPlatform::showMessageBox(const MessageBoxRequest& request) {
  const std::optional<MessageAnswer> answer = anyMessageBox(request);
  if (!answer) echoMessage(request.caption, request.text);
  return answer;
}

// The engine's dialog is tried first; SDL's box is built from the same button set only when that
// dialog cannot be made.
std::optional<MessageAnswer> SdlPlatform::anyMessageBox(const MessageBoxRequest& request) {
  ui::DialogView view = ui::DialogView::message(request);
  if (runDialog(view)) return answerOf(view.answer());
  const ButtonSet& set = buttonSets[static_cast<int>(request.buttons)];
  std::vector<const char*> labels;
  for (int i = 0; i < set.count; ++i) labels.push_back(set.choices[i].label);
  // The requested default is capped at the last button: default 2 on the OK/Cancel set (count 2)
  // becomes 1, Cancel.
  const int returnButton = std::min<int>(request.defaultButton, set.count - 1);
  const std::optional<int> chosen = systemBox(request.caption, request.text, labels, returnButton,
                                              set.count - 1, iconFlagOf(request.icon));
  if (!chosen) return std::nullopt;
  return set.choices[*chosen].answer;
}

// No SDL fallback here, since SDL's box cannot take typed text; none means no dialog could be
// made.
std::optional<TextAnswer> SdlPlatform::askText(const TextRequest& request) {
  ui::DialogView view = ui::DialogView::textInput(request);
  if (!runDialog(view)) return std::nullopt;
  if (view.answer() != ui::DialogButton::ok) return TextAnswer{false, {}};
  return TextAnswer{true, view.text()};
}

void SdlPlatform::showErrorDialog(const ErrorDialogRequest& request,
                                  const std::function<void()>& edit) {
  ui::DialogView view = ui::DialogView::errorReport(request);
  // The engine's dialog runs the edit callback itself, through DialogHost.
  if (runDialog(view, edit)) return;
  // SDL's box has no greyed button: Edit is offered only when it works, and
  // the box comes back after each Edit.
  const bool offersEdit = request.hasEdit && request.editEnabled;
  std::vector<const char*> labels;
  if (offersEdit) labels.push_back("Edit");
  labels.push_back("Exit");
  // Exit is last, so it is index 1 when Edit is offered and 0 otherwise; it also answers Escape
  // and the close box.
  const int exitButton = static_cast<int>(labels.size()) - 1;
  // Only Exit, Escape, closing the box or failing to show it ends the loop.
  for (;;) {
    const std::optional<int> chosen =
        systemBox(request.caption, request.text, labels, 0, exitButton, SDL_MESSAGEBOX_ERROR);
    if (!chosen) {
      echoMessage(request.caption, request.text);
      return;
    }
    if (*chosen == exitButton) return;
    // An empty callback does nothing, and the box simply shows again.
    if (edit) edit();
  }
}

bool SdlPlatform::askPermission(const std::string& caption, const std::string& text) {
  ui::DialogView view = ui::DialogView::permission(caption, text);
  if (runDialog(view)) return view.answer() == ui::DialogButton::yes;
  // Return answers No: a key pressed by habit allows nothing.
  const std::optional<int> chosen =
      systemBox(caption, text, {"Yes", "No"}, 1, 1, SDL_MESSAGEBOX_WARNING);
  if (!chosen) echoMessage(caption, text);
  // Comparing the optional with 0 makes a failed box false, so nothing is allowed when no question
  // was seen.
  return chosen == 0;
}

bool SdlPlatform::runDialog(ui::DialogView& view, const std::function<void()>& edit) {
  // Made on the first dialog and kept for every later one.
  if (!dialogs_) dialogs_ = std::make_unique<SdlDialogs>();
  DialogHost host;
  host.owner = dialogOwner();
  host.edit = edit;
  // Lets a dialog have our windows redrawn from their last picture when it uncovers them.
  host.repaint = [this](uint32_t sdlWindowId) { repaintWindow(sdlWindowId); };
  return dialogs_->run(view, host);
}

std::optional<int> SdlPlatform::systemBox(const std::string& caption, const std::string& text,
                                          const std::vector<const char*>& labels, int returnButton,
                                          int escapeButton, uint32_t iconFlag) {
  std::vector<SDL_MessageBoxButtonData> buttonData(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    buttonData[i].buttonid = static_cast<int>(i);
    buttonData[i].text = labels[i];
  }
  // Return and Escape may mark the same button, as they do in askPermission.
  buttonData[static_cast<size_t>(returnButton)].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttonData[static_cast<size_t>(escapeButton)].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  const SDL_MessageBoxData data = {
      iconFlag | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
      dialogOwner(),
      caption.c_str(),
      text.c_str(),
      static_cast<int>(buttonData.size()),
      buttonData.data(),
      nullptr,
  };
  int chosen = -1;
  // A nonzero result means SDL could not show the box at all.
  if (SDL_ShowMessageBox(&data, &chosen) != 0) return std::nullopt;
  // Closing the box without a button counts as Escape.
  return chosen < 0 ? escapeButton : chosen;
}

SDL_Window* SdlPlatform::dialogOwner() const {
  // The main window is the one with the lowest id still held, the first in the map's order.
  if (windows_.empty()) return nullptr;
  SDL_Window* main = windows_.begin()->second.window;
  const uint32_t flags = SDL_GetWindowFlags(main);
  // A hidden or minimised main window gives no owner, so the box stands on its own instead of
  // hanging off an invisible window.
  return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) ? main : nullptr;
}

void SdlPlatform::repaintWindow(uint32_t sdlWindowId) {
  WindowSlot* slot = findSlot(windowOfSdlId(sdlWindowId));
  // With no texture, nothing was ever presented, so there is nothing to redraw.
  if (!slot || !slot->texture) return;
  // Black fills any part of the window beyond the picture, when the window is larger than the
  // picture.
  SDL_SetRenderDrawColor(slot->renderer, 0, 0, 0, 255);
  SDL_RenderClear(slot->renderer);
  // The picture is drawn at its own size from the top-left corner, not stretched to the window.
  const SDL_Rect placed{0, 0, slot->textureWidth, slot->textureHeight};
  SDL_RenderCopy(slot->renderer, slot->texture, nullptr, &placed);
  SDL_RenderPresent(slot->renderer);
}

}  // namespace quillo
