#pragma once
// Small helpers the dialogs share.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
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

// The "OK" (default) and "Отмена" buttons of a dialog, named OkBtn and CancelBtn for the
// language files, wired to accept and reject.
inline QDialogButtonBox* OkCancelButtons(QDialog* Dialog) {
    auto* Buttons = new QDialogButtonBox(Dialog);
    auto* Ok = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Ok->setObjectName(QStringLiteral("OkBtn"));
    Ok->setDefault(true);
    Buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return Buttons;
}

} // namespace vantrel::dialogs
