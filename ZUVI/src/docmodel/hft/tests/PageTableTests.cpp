// Pages and change notifications through the document table.
#include "DocTableSupport.h"
