// The fixture of the window tests that need no device: a main window over a fake engine, with
// its settings file in a private folder and its questions answered by the test.
#pragma once

#include "FakeDialogs.h"
#include "FakeEngine.h"
#include "TempFolder.h"
#include "app/Main.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace varnos::test {

template <class TEngine = TFakeEngine> class TFakeWindowTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    TFakeDialogs Dialogs;
    std::shared_ptr<TEngine> Engine;
    std::unique_ptr<TMainForm> Form;

    std::string IniFile() const { return Folder.File("Varnostelica.ini"); }

    // Writes the settings file, then makes the window (not shown); Answers replaces Dialogs.
    TMainForm& OpenWindow(const std::string& IniText, IDialogs* Answers = nullptr) {
        TTempFolder::Write(IniFile(), IniText);
        TMainFormOptions Options;
        Options.Dialogs = Answers ? Answers : &Dialogs;
        Options.SettingsFile = IniFile();
        Options.CreateEngine = [this](IApplication& App) -> IVarnostelicaPtr {
            Engine = std::make_shared<TEngine>(App);
            ConfigureEngine(*Engine);
            return Engine;
        };
        Form = std::make_unique<TMainForm>(std::move(Options));
        return *Form;
    }

    // The device the engine shows, set before the window sees the engine.
    virtual void ConfigureEngine(TEngine&) {}
};

} // namespace varnos::test
