#pragma once

// Enters every built-in output format, with the factory of its writer, and the formats that
// are converted without a writer (camera video, complex filters) into the process-wide format
// registry. Runs at library start-up and again when a client repeats the start-up
// registrations; a repeated run changes nothing, since every id is known by then.
void registerOutputFormats();
