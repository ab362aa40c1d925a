#pragma once
// Small helpers the dialogs share.

#include <QString>
#include <Qt>

#include <string>

namespace vantrel::dialogs {

inline QString Q(const std::string& Utf8) {
    return QString::fromStdString(Utf8);
}
inline std::string S(const QString& Text) {
    return Text.toStdString();
}

// The frame of a dialog of fixed purpose: a title and a close button, nothing to minimise or
// maximise (window managers add those unless told).
inline constexpr Qt::WindowFlags DialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace vantrel::dialogs
