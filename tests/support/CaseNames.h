// Names for the cases of parameterised tests. A case prints as its own short name (each case
// struct has a PrintTo), and NomeDoCaso turns that into the case's test name, so that test names
// are readable and the same in every build tree (never the bytes of the parameter).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace trevalo::test {

// INSTANTIATE_TEST_SUITE_P's fourth argument: what PrintTo prints of the case, in the letters,
// digits and "_" that a test name may hold.
struct NomeDoCaso {
    template <typename Parametro>
    std::string operator()(const ::testing::TestParamInfo<Parametro>& info) const {
        std::string nome;
        for (const char c : ::testing::PrintToString(info.param)) {
            const bool permitido = std::isalnum(static_cast<unsigned char>(c)) != 0;
            if (permitido || (!nome.empty() && nome.back() != '_')) nome += permitido ? c : '_';
        }
        while (!nome.empty() && nome.back() == '_') nome.pop_back();
        return nome.empty() ? std::to_string(info.index) : nome;
    }
};

}  // namespace trevalo::test
