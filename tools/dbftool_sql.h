#pragma once
// `dbftool sql FOLDER "QUERY" [--param name=value ...] [--plan]`; argv[0] is "sql".
int runDbftoolSql(int argc, char** argv);
