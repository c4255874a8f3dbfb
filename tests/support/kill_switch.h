#pragma once
// Ends this process the way `kill -9` would, exactly at a chosen kind of
// system call: for seeing what a kill at that moment leaves behind. Only in
// a child process made for that (the filter stays for good). False where
// the system has no seccomp filters.

namespace trelvo::testing {

// At the next rename, before it happens.
bool DieAtTheNextRename();
// At the next unlink, before it happens.
bool DieAtTheNextUnlink();

}  // namespace trelvo::testing
