// Prints every catalog row as "domain<TAB>topic<TAB>example" for bench/cli_floor.sh.
#include <iostream>

#include "engine/core/catalog.hpp"

int main() {
    for (const vantrel::TopicInfo& row : vantrel::topic_catalog()) {
        std::cout << row.domain << '\t' << row.topic << '\t' << row.example << '\n';
    }
}
