#include "app/QtConversions.h"

std::string qstringToStdString(const QString& text) {
    return text.toStdString();
}

std::wstring qstringToStdWString(const QString& text) {
    return text.toStdWString();
}
