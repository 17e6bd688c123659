#pragma once
// The program's menu bar: the File menu with Quit. The application and the frame window share the
// one object; the Help menu and page menus are added to it at run time.

#include "platform/Menu.h"

#include <memory>

class MenuBar1 : public platform::MenuBar {
public:
    /// The single menu bar, made and built on first use.
    static std::shared_ptr<MenuBar1> Instance();

    MenuBar1();
    /// Builds the menus: "FileMenu" ("&File") holding the Quit item "FileQuit" ("&Quit", Cmd+Q).
    virtual void Untitled0();
};

/// The item "FileMenu" of the application's menu bar (the main page hides it); null when absent.
std::shared_ptr<platform::MenuItem> FileMenu();
