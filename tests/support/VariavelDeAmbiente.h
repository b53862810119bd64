// A variable of the process's environment set for a test's length, its earlier value (or its
// absence) back after it. On Windows it is set in the process's own block too, which is what
// curl reads (GetEnvironmentVariableA), not only the C run-time's copy.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace trevalo::test {

class VariavelDeAmbiente {
public:
    // An empty `valor` removes the variable.
    VariavelDeAmbiente(std::string nome, const std::string& valor) : nome_(std::move(nome)) {
        if (const char* antes = std::getenv(nome_.c_str())) antes_ = antes;
        definir(valor);
    }
    ~VariavelDeAmbiente() { definir(antes_.value_or("")); }
    VariavelDeAmbiente(const VariavelDeAmbiente&) = delete;
    VariavelDeAmbiente& operator=(const VariavelDeAmbiente&) = delete;

private:
    void definir(const std::string& valor) {
#ifdef _WIN32
        _putenv_s(nome_.c_str(), valor.c_str());
#else
        if (valor.empty()) unsetenv(nome_.c_str());
        else setenv(nome_.c_str(), valor.c_str(), 1);
#endif
    }
    std::string nome_;
    std::optional<std::string> antes_;
};

}  // namespace trevalo::test
