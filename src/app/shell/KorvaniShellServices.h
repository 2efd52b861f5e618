// What the contact client, the device client and the widget kit ask of the application
// (Im::ImShell, T5::T5Shell, kvuicommon::UiCommonShell), in one object of the shell: each
// operation forwards to the signal hub, the message boxes, the application object and its
// windows, the local database, the common helpers or the interface language. The application
// object builds it first; while it lives it is installed for the contact client and the
// widget kit and handed to the device client's service, meeting state and table. Main
// thread only.
#pragma once

#include "im/ImShell.h"
#include "t5/T5Shell.h"
#include "uikit/UiCommonShell.h"

class AppServices;

class KorvaniShellServices : public Im::ImShell, public T5::T5Shell, public kvuicommon::UiCommonShell {
public:
    // Installed as the three shells until destroyed; `app` is not owned and outlives it.
    explicit KorvaniShellServices(AppServices* app);
    ~KorvaniShellServices() override;
    KorvaniShellServices(const KorvaniShellServices&) = delete;
    KorvaniShellServices& operator=(const KorvaniShellServices&) = delete;

    // Im::ImShell
    IConfDataContainer* getContainer() override;
    bool isLogin() const override;
    void setMeetingCloseFlag(bool closing) override;
    void meetingCloseRequest() override;
    void questionDIY(int level, const QString& title, const QString& text, const QString& firstButton,
                     const QString& secondButton, BoxReply reply) override;
    void infomation(int level, const QString& title, const QString& text, BoxReply reply) override;
    void clearAll() override;
    int messageBoxInfomation(const QString& title, const QString& text, const QString& buttonText) override;
    void logout(bool keepCredentials) override;

    // T5::T5Shell
    void t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) override;
    void syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp) override;
    void microphoneSoundDigital(uint64_t t5id, uint32_t digital) override;
    void t5lostConnect() override;
    void meetingEnd() override;
    QString t5ServiceAddr() override;
    QSqlDatabase* korvaniDb() override;
    QString getCurUserName() override;
    void infomation(int level, const QString& title, const QString& text) override;
    void stopMeetingLoading() override;

    // kvuicommon::UiCommonShell
    int curLanguage() const override;
    QString getCurUserName() const override;
    bool loadQss(QWidget* widget, const QString& name) override;
    bool getMeetingeesOf(const QString& user, QVector<kvuicommon::CDtaMeeingee>* out, bool reload) override;
    QVector<kvuicommon::CDtaMeeingee> insertMeetingee(
        const QString& user, const QVector<kvuicommon::CDtaMeeingee>& records) override;

private:
    AppServices* app_;
};
