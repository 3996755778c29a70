// The real program's window visited as a new operator would look around it: every section, the
// health screen and the session's log, and the program then quits, with the log in front. The
// run prints not one QML warning (the fixture checks the whole output once the program ends).
#include "program_window_fixture.h"

using namespace vintor_e2e;

using EverySectionEndToEnd = ProgramWindowTest;

TEST_F(EverySectionEndToEnd, EverySectionHealthAndLog_ThenQuit_NoQmlWarning)
{
    // GIVEN the program on a fresh profile
    startProgram();
    if (HasFatalFailure())
        return;
    // WHEN every section is shown, from the keyboard, each for a moment
    for (const char *section : {"ctrl+1", "ctrl+2", "ctrl+3", "ctrl+4", "ctrl+5"}) {
        key(QString::fromLatin1(section));
        _display.waitForStill(300, 5000);
    }
    screenshot(QStringLiteral("e2e_every_section_settings"));
    // AND in Ajustes the list is scrolled to its end, "Estado de la app" opened and, from it,
    // "Ver log"
    for (int i = 0; i < 30; ++i)
        xdo({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500"),
             QStringLiteral("click"), QStringLiteral("5")});
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_every_section_settings_end"));
    click(850, 757);
    screenshot(QStringLiteral("e2e_every_section_health"));
    for (int i = 0; i < 30; ++i)
        xdo({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500"),
             QStringLiteral("click"), QStringLiteral("5")});
    _display.waitForStill(300, 5000);
    screenshot(QStringLiteral("e2e_every_section_health_end"));
    click(843, 837);
    screenshot(QStringLiteral("e2e_every_section_log"));
    // THEN the log screen shows the session's log
    // AND the program quits with it in front, printing no QML warning on its way (checked as
    // the fixture stops it)
    stopProgram();
}
