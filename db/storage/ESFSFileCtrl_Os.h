// The operating-system calls behind the disk part files, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace esfsos {

// -1 when the file cannot be opened. Exclusive keeps other openers out (the platform's
// share modes); otherwise the file is shared for reading and writing. Create makes or
// truncates the file. Names follow the platform's path rules ('\' or '/', any case).
std::intptr_t OpenFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Create);
void CloseFile(std::intptr_t Handle);
void FlushFile(std::intptr_t Handle);
std::int32_t ReadFile(std::intptr_t Handle, void* Buffer, std::int32_t Count);
std::int32_t WriteFile(std::intptr_t Handle, const void* Buffer, std::int32_t Count);
// At Offset, leaving the file position alone.
std::int32_t ReadFileAt(std::intptr_t Handle, std::int64_t Offset, void* Buffer, std::int32_t Count);
std::int32_t WriteFileAt(std::intptr_t Handle, std::int64_t Offset, const void* Buffer, std::int32_t Count);
// Origin 0 start, 1 current, 2 end; returns the new position or -1.
std::int64_t SeekFile(std::intptr_t Handle, std::int64_t Offset, int Origin);
bool SetEndOfFile(std::intptr_t Handle, std::int64_t Size);
bool FileExists(const std::string& Name);
bool DeleteFile(const std::string& Name);
bool RenameFile(const std::string& OldName, const std::string& NewName);
// The container's writer lock: a process writes a container only while it holds it, and
// holds it from the open to the close, however many of its containers have the file open
// (counted). False only when another process holds it; then the opener must only read, as
// the other one's journal and pages are live, not a killed writer's leftovers.
bool TakeWriterLock(const std::string& Name);
void ReleaseWriterLock(const std::string& Name);
// The container's write gate, beside the writer lock: the writer holds it exclusively
// while a write is in progress (from its first change until its files are closed again),
// other processes hold it shared while they read (the open, and while they have files of
// it open). Counted per process, so a process never waits on itself; a shared hold under
// this process's exclusive one, or the other way round, shares the one lock. False when
// another process held it for WaitMs milliseconds. A file system without such locks
// lets everyone in, as the writer lock does.
bool EnterWriteGate(const std::string& Name, bool Exclusive, std::int32_t WaitMs);
// Lets go of one hold EnterWriteGate gave (of the same kind).
void LeaveWriteGate(const std::string& Name, bool Exclusive);
// Major and minor version of the running system; left as they are when unknown.
void GetOsVersion(int& Major, int& Minor);
// The root of the volume that holds Name and the name of its file system.
bool GetVolumeFileSystem(const std::string& Name, std::string& Root, std::string& FsName);
// Bytes available to the caller on the volume that holds Name (-1 when unknown).
std::int64_t GetFreeBytes(const std::string& Name);
// Asks the system to back the whole pages of Bytes bytes at Memory now, in one request:
// first touched one by one, each page costs a fault. Only a hint (false when not taken).
bool FaultInMemory(void* Memory, std::size_t Bytes);

}  // namespace esfsos
