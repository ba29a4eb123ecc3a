// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "platform/registry.h"

class QFrame;
class QLabel;
class QPushButton;

namespace clockwren {

class FileLookup;
class ProgramLauncher;

// The release history shown in the dialog, each line ended by CR LF.
extern const QString kReleaseHistory;

// The About dialog: title, version, release history, and a button that starts the system
// information tool.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    // With the registry, the program start and the file lookup given (tests); they must outlive
    // the dialog.
    frmAbout(QWidget* owner, Registry& registry, ProgramLauncher& launcher, const FileLookup& files);
    ~frmAbout() override;

    // Looks up and starts the system information tool, or tells the user it is unavailable.
    void StartSysInfo();
    // Reads value SubKeyRef of key KeyName below KeyRoot into KeyVal; false (KeyVal empty) when
    // the value is missing, unreadable or does not fit.
    bool GetKeyValue(RegistryHandle KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                     QString& KeyVal);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Line1[2] = {nullptr, nullptr};
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class KeyRead { Read, Missing, Broken };
    KeyRead readKey(RegistryHandle root, const QString& keyName, const QString& valueName, QString& value);
    void build();

    std::unique_ptr<Registry> m_ownRegistry;
    std::unique_ptr<ProgramLauncher> m_ownLauncher;
    std::unique_ptr<FileLookup> m_ownFiles;
    Registry* m_registry = nullptr;
    ProgramLauncher* m_launcher = nullptr;
    const FileLookup* m_files = nullptr;
};

}  // namespace clockwren
