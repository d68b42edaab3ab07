// Run first in every document's script context, before the document's own
// scripts. What is defined here is shared by all of them.
var orloCommon = { version: 1 };
