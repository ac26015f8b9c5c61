// Menu tree commands: create or change, delete and query the items of the menu
// tree. Showing menus belongs to the window side.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

struct Engine;

int menuItemCommand(Engine& engine);
int deleteMenuItemCommand(Engine& engine);
int menuItemInformationCommand(Engine& engine);

// The caption a text makes: at most maxMenuTextBytes bytes, cut before a
// double-byte character that would not fit whole.
void setMenuText(std::string& caption, std::string_view text);

}  // namespace quillo
