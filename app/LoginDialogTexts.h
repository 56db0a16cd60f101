#pragma once

// The box that asks for the tools' user and password, in both toolkits.
namespace login_dialog {

inline constexpr const char* title = "Usuário do Firebird";
inline constexpr const char* userLabel = "Usuário:";
inline constexpr const char* passwordLabel = "Senha:";
inline constexpr const char* ok = "OK";
inline constexpr const char* cancel = "Cancelar";

} // namespace login_dialog
