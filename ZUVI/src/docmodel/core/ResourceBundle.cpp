/*
 * Keeps one process-wide started flag, atomic so threads can read it during a change.
 */
#include "core/ResourceBundle.h"

#include <atomic>

namespace {
std::atomic<bool> g_started{false};
}

void ResourceBundle::InitResourceBundle() { g_started = true; }
void ResourceBundle::DoneResourceBundle() { g_started = false; }
bool ResourceBundle::IsStarted() { return g_started; }
