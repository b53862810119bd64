// Values one thread hands to another, taken out in the order they were put in. A queued signal's
// arguments are copied by our code on the sending thread and read on the receiving one, ordered
// only by Qt's own locks, which ThreadSanitizer cannot see (Debian's Qt is not built with it);
// a value that is more than Qt's own types crosses here instead, under a lock both sides take, and
// the signal only says that something arrived.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace trevalo {

template <class T>
class CaixaDeEntrada {
public:
    void por(T valor) {
        std::lock_guard lock(guarda_);
        fila_.push_back(std::move(valor));
    }

    std::vector<T> tirarTudo() {
        std::lock_guard lock(guarda_);
        std::vector<T> tirados;
        tirados.swap(fila_);
        return tirados;
    }

private:
    std::mutex guarda_;
    std::vector<T> fila_;
};

}  // namespace trevalo
