// dbftool's `sql` command in a build without the SQL engine (the Windows build: Debian ships no
// SQLite for mingw-w64).
#include <iostream>

#include "tools/dbftool_sql.h"

int runDbftoolSql(int, char**) {
    std::cerr << "dbftool: consultas SQL não estão disponíveis nesta versão do programa\n";
    return 2;
}
