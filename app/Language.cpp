#include "app/Language.h"

#include "app/Globals.h"
#include "common/Paths.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

namespace {

// Lives until the process ends.
std::unique_ptr<QTranslator> g_translator;

int localeLanguageId() {
    switch (QLocale().language()) {
        case QLocale::Chinese:
            return kLanguageChinese;
        case QLocale::Korean:
            return kLanguageKorean;
        default:
            return kLanguageEnglish;
    }
}

const wchar_t* translationFile(int flag) {
    switch (flag) {
        case kLanguageChinese:
            return L":/lang/brrigwatch_zh.qm";
        case kLanguageKorean:
            return L":/lang/brrigwatch_ko.qm";
        default:
            return L":/lang/brrigwatch_en.qm";
    }
}

}  // namespace

void loadLanguage() {
    int flag = getConfigInt(L"config", L"languageid", 0);
    if (flag == 0) {
        flag = localeLanguageId();
    }
    liblog::WriteLog(g_logger, liblog::Info, L"load language flag[%u].",
                     static_cast<unsigned>(flag));

    const wchar_t* file = translationFile(flag);
    if (!g_translator) {
        g_translator = std::make_unique<QTranslator>();
    }
    if (g_translator->load(QString::fromWCharArray(file))) {
        liblog::WriteLog(g_logger, liblog::Info, L"load language file[%ls] okay.", file);
    } else {
        liblog::WriteLog(g_logger, liblog::Info, L"load language file[%ls] failed.", file);
    }
    QCoreApplication::installTranslator(g_translator.get());
}
