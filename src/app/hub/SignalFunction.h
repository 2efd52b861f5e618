// A receiver with one slot, call(), that runs a function: lets the shell connect a window's
// signal by its signature text to a piece of code. Main thread only.
#pragma once

#include <QObject>
#include <functional>

class SignalFunction : public QObject {
    Q_OBJECT

public:
    explicit SignalFunction(std::function<void()> fn, QObject* parent = nullptr)
        : QObject(parent), fn_(std::move(fn)) {}

public slots:
    void call() {
        if (fn_) fn_();
    }

private:
    std::function<void()> fn_;
};
