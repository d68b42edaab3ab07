// What the comments panel's test files share.
#pragma once

// Names the review commands to the class registry, once per process, as
// the module's start-up does.
void RegisterReviewCommands();
