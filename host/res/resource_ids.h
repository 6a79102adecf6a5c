// Resource numbers shared by the resource script and the start-up code.
#pragma once

#define ZELTA_ICON_GROUP 1      // the executable's icon
#define ZELTA_RC_PAGE 101       // RCDATA: the application page, zelta.html
#define ZELTA_RC_ICON_FILE 102  // RCDATA: the same icon as one .ico file, written as zelta.ico
