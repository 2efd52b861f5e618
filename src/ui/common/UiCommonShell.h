// What the widget kit needs of the application around it. The application installs one
// shell at start-up; tests install a fake. Later widgets of the kit add their needs here.
// Main thread only.
#pragma once

namespace kvuicommon {

class UiCommonShell {
public:
    // The values of the user-interface language.
    enum Language { English = 1, SimplifiedChinese = 2, NoLanguage = 3 };

    virtual ~UiCommonShell() = default;

    // The configured user-interface language (one of Language).
    virtual int curLanguage() const = 0;

    // The installed shell, or null while none is installed.
    static UiCommonShell* instance();
    // Installs `shell` (not owned; it must outlive its use); null uninstalls.
    static void install(UiCommonShell* shell);
    // The installed shell's language, or NoLanguage while none is installed.
    static int currentLanguage();
};

}  // namespace kvuicommon
