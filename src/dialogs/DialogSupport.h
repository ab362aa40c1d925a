#pragma once
// Small helpers the dialogs share.

#include <QString>

#include <string>

namespace vantrel::dialogs {

inline QString Q(const std::string& Utf8) {
    return QString::fromStdString(Utf8);
}
inline std::string S(const QString& Text) {
    return Text.toStdString();
}

} // namespace vantrel::dialogs
