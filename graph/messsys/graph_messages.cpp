/*
 * Defines the message classes' destructors out of line. They override the virtual destructor of
 * Message, whose dynamic type is what receivers go by to tell messages apart. All are defaulted,
 * so destroying a message frees none of the records its pointer members refer to; those must be
 * released by their own owner.
 */
#include "graph/messsys/graph_messages.h"

namespace MGraph1 {

MsgGraph2DDrawerNotifyBeginRedraw::~MsgGraph2DDrawerNotifyBeginRedraw() = default;
MsgGraph2DDrawerNotifyEndRedraw::~MsgGraph2DDrawerNotifyEndRedraw() = default;
MsgGraph2DDrawerOnDomainChanged::~MsgGraph2DDrawerOnDomainChanged() = default;
MsgGraph2DDrawerOnRangeChanged::~MsgGraph2DDrawerOnRangeChanged() = default;
MouseTrackHintMsg::~MouseTrackHintMsg() = default;
MouseLeaveMsg::~MouseLeaveMsg() = default;
MessageTrackMessage::~MessageTrackMessage() = default;
MessageQueenTrackEnd::~MessageQueenTrackEnd() = default;
MessageQueenChanged::~MessageQueenChanged() = default;
MessageQueenControllerTrackBegin::~MessageQueenControllerTrackBegin() = default;
MessageQueenControllerTrackEnd::~MessageQueenControllerTrackEnd() = default;
MsgBeginDrag::~MsgBeginDrag() = default;
MsgEndDrag::~MsgEndDrag() = default;
MsgScalingChanged::~MsgScalingChanged() = default;
MsgAutoScale::~MsgAutoScale() = default;
PreDisplayMenuMessage::~PreDisplayMenuMessage() = default;
OnMenuItemMessage::~OnMenuItemMessage() = default;

}  // namespace MGraph1
