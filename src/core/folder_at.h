// Folders entered one part at a time without following a symbolic link, so that a link
// planted in a folder a program writes into (a shared folder, an output folder) does not make
// it write elsewhere.
#pragma once

#include <string>

// The folder `name` in the open folder `folder`, not followed when it is a symbolic link;
// -1 with errno set when it cannot be opened (ELOOP or ENOTDIR for a link or a file).
int Open_Folder_Below(int folder, const char* name);

// As Open_Folder_Below, making the folder first when it is not there (0777 less the umask).
int Make_Folder_Below(int folder, const char* name);

// The folder `relative` ("points/0007") inside `base`, opened part by part without
// following a symbolic link (`base` itself as given); -1 with errno set when it cannot be.
int Open_Folder_At(const std::string& base, const std::string& relative);

// Whether `name` in the open folder `folder` is a symbolic link; errno is left as it was.
bool Is_Link_At(int folder, const char* name);
