#include "tools/dbftool_sql.h"

#include <iostream>

int runDbftoolSql(int, char**) {
    std::cerr << "dbftool: sql ainda não disponível\n";
    return 2;
}
