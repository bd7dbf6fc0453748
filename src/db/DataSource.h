#pragma once

// The station's data source and its database: the registry of named sources,
// the [Database] section that points a station at a server, the connections
// and the station database object the use cases are given.
#include "db/Connection.h"
#include "db/DataSourceInfo.h"
#include "db/DatabaseSettings.h"
#include "db/StationDatabase.h"
