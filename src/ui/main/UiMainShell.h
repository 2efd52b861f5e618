// What the pre-sign-in windows read of the application: the data container. The application
// object supplies it; tests set their own.
#pragma once

class IConfDataContainer;
struct LoginParam;

namespace uimain {

// The container set by setContainer, else the application object's; null without either.
IConfDataContainer* container();
void setContainer(IConfDataContainer* container);
// Reads the login record; false (record untouched) without a configuration.
bool readLogin(LoginParam& login);
bool writeLogin(const LoginParam& login);

}  // namespace uimain
