#pragma once

// The language ids of the settings key "languageid".
constexpr int kLanguageChinese = 2052;
constexpr int kLanguageKorean = 1042;
constexpr int kLanguageEnglish = 1033;

// Chooses the user-interface language and installs its translation into the
// application: "languageid" of section "config" in "config/rigwatch.ini"
// beside the executable, 0 or missing meaning the default locale's language.
// A translation that does not load leaves the source texts (English).
void loadLanguage();
