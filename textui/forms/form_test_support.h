// A fresh scripted console and form engine for each form test.
#pragma once

#include <gtest/gtest.h>

#include "common/program_services.h"
#include "textui/forms/form_tables.h"
#include "textui/input/line_editor.h"
#include "textui/testing/scripted_console.h"

namespace textui {

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Start_Scripted_Console(/*mouse=*/true);
        Init_Line_Editor();
        Init_Form_Engine();
        FieldOptions = FieldOptionSet{};
        AllowedChars = No_Restriction();
        ExcludedChars = No_Restriction();
        saved_capacity_ = matchkey::HeapCapacity;
    }
    void TearDown() override {
        matchkey::HeapCapacity = saved_capacity_;
        Reset_Key_Hooks();
    }
    // Runs code that must stop with Form_Error; returns the stop.
    template <typename Code>
    static ScriptStopped Stop_Of(Code code) {
        Script_Text("k");  // the key Form_Error waits for
        try {
            code();
        } catch (const ScriptStopped& stop) {
            return stop;
        }
        ADD_FAILURE() << "no stop";
        return {};
    }

  private:
    std::size_t saved_capacity_ = 0;
};

}  // namespace textui
