/*
 * Converts between wide strings and the locale's 8-bit encoding through Qt text codecs. All three
 * conversions go through codec(), which picks the test override, else the locale's codec, else
 * ISO-8859-1.
 */
#include "platform/CodePage.h"

#include <QString>
#include <QTextCodec>
#include <QVector>
#include <atomic>

namespace platform {

namespace {

std::atomic<QTextCodec*> g_override{nullptr};

QTextCodec* codec() {
    if (QTextCodec* c = g_override.load()) {
        return c;
    }
    QTextCodec* c = QTextCodec::codecForLocale();
    return c ? c : QTextCodec::codecForName("ISO-8859-1");
}

}  // namespace

std::string wideToLocale(const std::wstring& text) {
    // Up to the first zero code unit, as the system conversion reads it.
    const size_t len = text.find(L'\0');
    const std::wstring head = len == std::wstring::npos ? text : text.substr(0, len);
    const QString s = QString::fromWCharArray(head.data(), static_cast<int>(head.size()));
    const QByteArray bytes = codec()->fromUnicode(s);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::wstring localeToWide(const std::string& text) {
    const QString s = codec()->toUnicode(text.data(), static_cast<int>(text.size()));
    return s.toStdWString();
}

std::string localeCodePageName() {
    return codec()->name().toStdString();
}

void setLocaleCodePageForTesting(const std::string& name) {
    // An unknown name makes codecForName return null, which also restores the locale's codec.
    g_override.store(name.empty() ? nullptr : QTextCodec::codecForName(name.c_str()));
}

}  // namespace platform
