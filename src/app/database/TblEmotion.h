// The emoticon catalogue of the chat panel, table "emotion" of the local database: the rows
// of a group in their order, cached per group until a read with reload. Main thread only.
#pragma once

#include <QString>
#include <QVector>

// One emoticon.
struct CDtaEmotion {
    int id = 0;  // identifies the emoticon within its group
    QString groupname;
    QString qrc_path;  // the resource path of its image
    QString tooltip;
};

class CTblEmotionPrivate;

class CTblEmotion {
public:
    // The one accessor, made on first use.
    static CTblEmotion* instance();

    // The rows of `group` in ascending `sort` order: unless `reload`, the cached ones when the
    // group was read before (an empty group too). False, `out` and the cache unchanged, when
    // the table cannot be read.
    bool getEmotionsBy(const QString& group, QVector<CDtaEmotion>* out, bool reload);
    // The first row of `group` with `id`; false, `out` unchanged, when the group cannot be
    // read or has no such row.
    bool getEmotionBy(const QString& group, int id, CDtaEmotion* out, bool reload);

private:
    CTblEmotion();
    ~CTblEmotion();
    CTblEmotion(const CTblEmotion&) = delete;
    CTblEmotion& operator=(const CTblEmotion&) = delete;

    CTblEmotionPrivate* d;
};
