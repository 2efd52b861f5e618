// One row of the participant list's model: the participant's role flags and display name,
// ordered own entry, host, presenter, open or requested microphone, Right 2, then by the
// pinyin form of the name. Main thread only.
#pragma once

#include <QSharedPointer>
#include <QStandardItem>
#include <QString>

class PresenterItemPrivate;

class PresenterItem : public QStandardItem {
public:
    // Compared as one integer: a higher bit outweighs all lower ones together.
    enum PresentUserType : long {
        Right2 = 1,
        AudioOn = 2,
        Presenter = 4,
        Host = 8,
        Self = 16,
    };
    static constexpr int kUserTypeRole = Qt::UserRole + 1;
    static constexpr int kNameRole = Qt::UserRole + 2;

    PresenterItem();
    explicit PresenterItem(const QString& text);
    PresenterItem(const PresenterItem& other);
    PresenterItem& operator=(const PresenterItem& other);
    ~PresenterItem() override;

    // The flags at entry; `localUserId` is the room's local user (0 without a room).
    long calcUserType(unsigned int localUserId, unsigned int userId, unsigned char right,
                      unsigned char dataState) const;
    long userType() const;
    void setUserType(long type);
    void appendUserType(PresentUserType type);
    void removeUserType(PresentUserType type);

    // Keeps the flags and the name's sort key beside the data: the list sorts often and the
    // pinyin conversion is the costly part.
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

    bool operator<(const QStandardItem& other) const override;

    // True when `a` stands before `b` among equal flags. A strict weak ordering: an empty
    // name stands after every other one, two empty names are equal.
    static bool compareNames(const QString& a, const QString& b);

private:
    friend class PresenterItemPrivate;
    QSharedPointer<PresenterItemPrivate> d;
};
