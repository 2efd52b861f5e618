// The user texts of sign-in failures. The shell's error table is not in the tree yet, so the
// sign-in service reaches it through this small interface; the default gives the texts the
// service needs until the shell's table replaces it.
#pragma once

#include <QString>

#include <cstdint>

class ILoginTexts {
public:
    virtual ~ILoginTexts() = default;
    // The text of a web-service result: the status shifted left by 16, or-ed with the code.
    virtual QString webServiceResultToMsg(int result) const = 0;
    // The text of a container error; empty for 0.
    virtual QString errorMsg(uint32_t error) const = 0;
};

class DefaultLoginTexts : public ILoginTexts {
public:
    QString webServiceResultToMsg(int result) const override;
    QString errorMsg(uint32_t error) const override;
};
