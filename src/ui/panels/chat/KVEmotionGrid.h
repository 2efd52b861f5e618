// The emoticon grid of the chat's pop-up, 9 cells of 36 px to a row, and the two conversions
// between an emoticon's picture and the key a chat text carries ("/:E7(HUAIX)"). Main thread
// only.
#pragma once

#include <QSharedPointer>
#include <QTableWidget>

class KVEmotionGridPrivate;

class KVEmotionGrid : public QTableWidget {
    Q_OBJECT

public:
    explicit KVEmotionGrid(QWidget* parent = nullptr);
    ~KVEmotionGrid() override;

    // Fills the grid from the "default" group of the emotion table, once; false when it
    // cannot be read (the grid then stays empty and a later call tries again).
    bool load();
    // The emoticon id shown in that cell; -1 for an invalid index or an empty cell.
    int getEmotionId(const QModelIndex& index) const;
    // "/:E" + (name length + 2) + "(" + NAME + ")"; empty for a path that is no emoticon.
    QString createProtocalkeyByQrcPath(const QString& path) const;
    // The lower-case name between the first "(" and the last ")".
    QString protocalKeyToQrcKey(QString key) const;
    // The image element of a known key name, else the name itself.
    QString getQrcPathByKey(const QString& name) const;
    // `text` with every key replaced by its image element (or its lower-case name).
    QString translateMessage(const QString& text) const;

    // The tool-tip text of an emoticon id in the current language; empty for other ids.
    static QString tipOf(int id);

public slots:
    void retranslate();

private:
    QSharedPointer<KVEmotionGridPrivate> d;
};
