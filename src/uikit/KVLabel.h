// A label whose int property "state" the style sheets select on, and that reports clicks.
#pragma once

#include <QLabel>
#include <memory>

class KVLabelPrivate;

class KVLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int state READ getState WRITE setState STORED true DESIGNABLE true)

public:
    explicit KVLabel(QWidget* parent = nullptr);
    ~KVLabel() override;

    int getState() const;
    // Stores the state, re-polishes and repaints, and emits stateChanged, even when the
    // value is unchanged.
    void setState(int state);

signals:
    void stateChanged(int state);
    // A left press on the label followed by a release anywhere (the press grabs the mouse).
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<KVLabelPrivate> d;
};
