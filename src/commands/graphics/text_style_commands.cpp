#include "commands/graphics/text_style_commands.h"

#include <algorithm>

#include "commands/graphics/layer_commands.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "scriptdata/command_args.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace {

int64_t fontCount(const Engine& engine) {
  return static_cast<int64_t>(engine.fonts.fontNames.size());
}

// A style field's new value: a set is stored as given; a subtraction stops at
// 0; an addition, multiplication or division stops at the upper bound.
int64_t applyStyleOperator(int64_t current, const FetchedArgument& given, int64_t high) {
  const int64_t result = applyFreeOperator(current, given.value, given.extra);
  switch (given.extra) {
    case 0:
      return result;
    case 2:
      return std::max<int64_t>(result, 0);
    default:
      return std::min(result, high);
  }
}

// The family whose listed name is `name` (Shift-JIS), else one that has it
// among its other names; -1 when none has.
int32_t findFontByName(const FontState& fonts, std::string_view name) {
  for (size_t i = 0; i < fonts.fontNames.size(); ++i) {
    if (fonts.fontNames[i] == name) return static_cast<int32_t>(i);
  }
  const std::string utf8 = sjisToUtf8(name);
  for (size_t i = 0; i < fonts.catalog.families.size(); ++i) {
    const std::vector<std::string>& others = fonts.catalog.families[i].otherNames;
    if (std::find(others.begin(), others.end(), utf8) != others.end()) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Checks a 1-based font number against the installed fonts: 0 when it names
// one, else -1 after the report.
int checkFontNumber(Engine& engine, int64_t number, int command, int argument) {
  if (number < 1) {
    reportError(engine, error::argumentBelowMinimum, 1,
                {argumentName(engine, command, argument), number, 1});
    return -1;
  }
  if (number > fontCount(engine)) {
    reportError(engine, error::fontNumberAboveCount, 1, {number, fontCount(engine)});
    return -1;
  }
  return 0;
}

}  // namespace

// slot, font number or name, then each style field given: relative operators
// start from slot 0's value, whichever slot is addressed. Slot 0 is the
// message text's style, so its changes reach the message state too.
int textStyleCommand(Engine& engine) {
  if (fetchArguments(engine, slot::textStyle) != 0) return -1;
  namespace a = arg::textStyle;
  const Arguments& args = engine.vm.args;
  FontState& fonts = engine.fonts;
  fonts.currentSlot = static_cast<int32_t>(std::clamp<int64_t>(args.value(a::slot, 0), 0, 7));
  FontSlot& target = fonts.slots[static_cast<size_t>(fonts.currentSlot)];
  const GlyphStyle base = fonts.slots[0].style;
  const bool messageStyle = fonts.currentSlot == 0;
  fonts.currentSlot = 0;

  if (const FetchedArgument* number = args.find(a::fontNumber)) {
    if (checkFontNumber(engine, number->value, slot::textStyle, a::fontNumber) != 0) return -1;
    target.fontIndex = static_cast<int32_t>(number->value - 1);
  }
  if (const FetchedArgument* name = args.find(a::fontName)) {
    if (const int32_t index = findFontByName(fonts, name->text); index >= 0) {
      target.fontIndex = index;
    }
  }

  GlyphStyle& style = target.style;
  auto set = [&](int argument, auto& field, int64_t current, int64_t high) {
    if (const FetchedArgument* given = args.find(argument)) {
      using Field = std::remove_reference_t<decltype(field)>;
      field = static_cast<Field>(applyStyleOperator(current, *given, high));
    }
  };
  set(a::smooth, style.smooth, base.smooth, 1);
  set(a::textColour, style.textColour, base.textColour, 0xFFFFFF);
  set(a::secondColour, style.secondColour, base.secondColour, 0xFFFFFF);
  set(a::gradientDirection, style.gradientDirection, base.gradientDirection, 8);
  set(a::glyphRotation, style.glyphRotation, base.glyphRotation, 8);
  set(a::drawOver, style.drawOver, base.drawOver, 1);
  set(a::charSize, style.charSize, base.charSize, 256);
  set(a::charHeight, style.charHeight, base.charHeight, 256);
  set(a::bold, style.bold, base.bold, 1);
  if (messageStyle) engine.message.style = style;
  return 0;
}

// Into the result variable, the first selector given wins: a slot 0 style
// field, the font count, a character's size, a font's name or script.
int textInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::textInformation) != 0) return -1;
  namespace a = arg::textInformation;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(a::result);
  if (!result) return 0;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const int64_t element = result->refElement;
  auto number = [&](int64_t value) {
    writeNumber(engine, variable, element, value);
    return engine.loop.quitFlag ? -1 : 0;
  };
  FontState& fonts = engine.fonts;
  const GlyphStyle& style = fonts.slots[0].style;
  auto selected = [&](int argument) { return args.value(argument, 0) == 1; };

  if (args.given(a::smooth)) return number(style.smooth);
  if (args.given(a::textColour)) return number(style.textColour);
  if (args.given(a::secondColour)) return number(style.secondColour);
  if (args.given(a::gradientDirection)) return number(style.gradientDirection);
  if (args.given(a::glyphRotation)) return number(style.glyphRotation);
  if (args.given(a::drawOver)) return number(style.drawOver);
  if (args.given(a::charSize)) return number(style.charSize);
  if (args.given(a::charHeight)) return number(style.charHeight);
  if (args.given(a::bold)) return number(style.bold);
  if (selected(a::fontCount)) return number(fontCount(engine));
  if (args.given(a::zero)) return number(0);
  if (args.given(a::measuredWidth) || args.given(a::measuredHeight)) {
    const GlyphMetrics size = measureGlyph(engine, args.text(a::text), 0, style);
    if (engine.loop.quitFlag) return -1;
    return number(args.given(a::measuredWidth) ? size.width : size.height);
  }
  if (selected(a::fontName) || selected(a::fontNotJapanese)) {
    const int64_t font = args.value(a::fontNumber, fonts.slots[0].fontIndex + 1);
    if (checkFontNumber(engine, font, slot::textInformation, a::fontNumber) != 0) return -1;
    const auto index = static_cast<size_t>(font - 1);
    if (!selected(a::fontName)) return number(fonts.fontIsOther[index]);
    if (referencedType(engine, *result) == stringValue) {
      writeString(engine, variable, element, fonts.fontNames[index]);
    }
    return engine.loop.quitFlag ? -1 : 0;
  }
  return number(0);
}

}  // namespace quillo
