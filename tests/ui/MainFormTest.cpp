#include "ui/MainFormUnit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

TEST(MainForm, TitleSearchBoxAndVersionLabel) {
    int argc = 1;
    char name[] = "ui_main_form_tests";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    TMainForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tallowfen"));
    ASSERT_NE(form.findChild<QLineEdit*>(QStringLiteral("SearchEdit")), nullptr);
    const QLabel* label = form.findChild<QLabel*>(QStringLiteral("lbl_CaptionVer"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("当前版本：") + QStringLiteral(TALLOWFEN_TEST_VERSION));
}

// The version query must not need a display: the variable is cleared on purpose.
TEST(MainForm, VersionOptionPrintsWithoutAWindow) {
    const std::string command =
        std::string("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY '") + TALLOWFEN_CLIENT_PATH +
        "' --version 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, std::string("tallowfen ") + TALLOWFEN_TEST_VERSION + "\n");
}
