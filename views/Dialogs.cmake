# The frameless dialogs, their forms, and the settings-file save they share.
pkg_check_modules(SIMPLEINI REQUIRED IMPORTED_TARGET simpleini)

target_sources(views PRIVATE
    FrameLessDialog.cpp
    BrMessageBox.cpp
    BrMessageBox.ui
    ContentSelectorDlg.cpp
    ContentSelectorDlg.ui
    HardwareInfoDlg.cpp
    HardwareInfoDlg.ui
    SettingsFile.cpp
)
target_link_libraries(views PUBLIC PkgConfig::SIMPLEINI)
# Debian's SimpleIni header compiles only with the ICU converter, which makes
# CSimpleIniW a document of char16_t strings.
target_compile_definitions(views PUBLIC SI_CONVERT_ICU)
