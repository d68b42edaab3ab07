// The one class the providers create from this module by name; everything
// else is reached through the lists that its initialisation applies.
#include "AnnotService.h"
#include "InitReview.h"
#include "StampStore.h"
#include "service-common/module_entry.h"

SO_REGISTER_CLASS(BLInitReviewServiceImpl, "BLInitReview");
SO_REGISTER_CLASS(BLAnnotServiceImpl, "BLAnnotService");
SO_REGISTER_CLASS(BLStampAnnotationStoreImpl, "BLStampAnnotationStore");
