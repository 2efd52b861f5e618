// The meeting-information page of a settings dialog opened during a meeting: the meeting's
// name, number, chair and link; the chair may rename the meeting, which is sent to the
// meeting server. Main thread only.
#pragma once

#include <QWidget>

#include "ui/settings/ISystemSetingPage.h"
#include "uikit/ITranslator.h"

class EditableLabel;
class QLabel;
class QGridLayout;

class MeetingInfoWidget : public QWidget, public ISystemSetingPage, public ITranslator {
    Q_OBJECT

public:
    explicit MeetingInfoWidget(QWidget* parent = nullptr);
    ~MeetingInfoWidget() override;

    void active() override;
    void change() override;
    void reset() override {}
    bool init() override;
    bool simpleSave() override;
    void retranslate() override;

    // Takes an edited name: a non-empty one is kept; an empty one is refused with a toast and
    // the editor shows the last kept name again.
    void setMeetingName(const QString& name);
    QString lastName() const { return m_lastName; }

    EditableLabel* nameEditor() const { return m_name; }
    QLabel* numberLabel() const { return m_number; }
    QLabel* chairLabel() const { return m_chair; }
    QLabel* linkLabel() const { return m_link; }

signals:
    void meetingIdChagned(QString id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool isChair() const;
    void setupEditor();

    QString m_lastName;
    QWidget* m_grid;
    QLabel* m_nameKey;
    QLabel* m_numberKey;
    QLabel* m_chairKey;
    QLabel* m_linkKey;
    EditableLabel* m_name;
    QLabel* m_number;
    QLabel* m_chair;
    QLabel* m_link;
};
