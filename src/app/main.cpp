#include "app/application.h"
#include "app/startup.h"
#include "app/translations.h"
#include "desktop/desktop.h"
#include "platform/fonts.h"

#include "kwfast_version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before QApplication, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kwfast %s\n", KWFAST_VERSION);
        return 0;
    }
    KWApplication app(argc, argv);
    InstallDesktop();
    InstallChineseFonts();
    InstallQtTranslations();
    return RunProgram();
}
