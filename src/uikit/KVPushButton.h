// A push button whose int property "state" the style sheets select on (the title bar uses
// 0 for normal and 1 for hovered).
#pragma once

#include <QPushButton>
#include <memory>

class KVPushButtonPrivate;

class KVPushButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int state READ getState WRITE setState STORED true DESIGNABLE true)

public:
    explicit KVPushButton(QWidget* parent = nullptr);
    explicit KVPushButton(const QString& text, QWidget* parent = nullptr);
    ~KVPushButton() override;

    int getState() const;
    // Stores a new state, re-polishes and repaints; the current value does nothing. It never
    // emits stateChanged.
    void setState(int state);

signals:
    // For the button's users, who emit it themselves.
    void stateChanged(int state);

private:
    std::shared_ptr<KVPushButtonPrivate> d;
};
