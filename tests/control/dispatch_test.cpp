/*
 * Hands frames straight to ProcessRxPacket, or through linkClient().FrameReceived, with the open
 * transaction set up by hand. It checks how each packet type moves that transaction between
 * waiting, answered, done and refused, and what each reply stores in the target, configuration,
 * logger data and flash image. It also checks which boxes are shown. Receive first replaces the
 * open transaction through Await, using the request member as what it waits on, so each call tests
 * one frame against one fresh state. PageReply and AwaitPage build the flash page traffic, and the
 * RefusalScope blocks show refusals inside a sequence being held and then reported once.
 */
#include "model/model.h"
#include "link/answersource.h"
#include "link/transaction.h"
#include "model/target.h"
#include "model/flashimage.h"
#include "link/linkstate.h"
#include "control/refusals.h"
#include "control/rxdispatch.h"
#include "model/loggerdata.h"
#include "support/linkfixture.h"
#include "link/linkclient.h"
#include "link/fleetsync.h"
#include "control/eventdisplay.h"
#include "model/eventlist.h"

#include <memory>
#include <algorithm>
#include <utility>

using namespace korvel;
using namespace korvel::test;

namespace {

// Frames handed straight to the dispatcher, the transaction state set by hand: what
// each received frame does to the open transaction and where its data lands.
class DispatchTest : public LinkFixture {
protected:
    // A frame to the PC: header, then data, L counted.
    static QByteArray Frame(int type, int command, std::initializer_list<int> data, int dest = 0, int id = 0) {
        // Byte 1 is the destination and byte 2 the source: an event from such a frame is owed to
        // station 12, and station 5's frames below carry 5 there.
        QByteArray f = Bytes({0, dest, 12, 3, id, type, command});
        for (int d : data) f.append(char(uint8_t(d)));
        // L is the count of bytes before the checksum. A frame without data is seven bytes with L
        // 7, so the command byte at offset 6 is inside it.
        f[0] = char(f.size());
        f.append(char(0));  // checksum position; the dispatcher never looks at it
        return f;
    }
    // A transaction waiting in state (none for TX_IDLE) for request (empty: any answer).
    void Await(int16_t state, const QByteArray& request = QByteArray()) {
        // The previous transaction is always dropped first. An idle state leaves none open, so
        // State() then reads TX_IDLE.
        open.reset();
        if (state == TX_IDLE) return;
        // Opened at once, so it already waits in the given state when the frame arrives.
        open = std::make_unique<Transaction>(request, state);
        open->Open();
    }
    void Receive(const QByteArray& frame, int16_t state = TX_IDLE) {
        // request is the member, which stays empty unless a test sets it; an empty request takes
        // any answer.
        Await(state, request);
        ProcessRxPacket(frame);
    }
    // RetryRequest is set when the dispatcher wants the open request sent again; with nothing
    // open, nothing is resent.
    bool ResendAsked() const { return open && open->RetryRequest; }
    void Reply(int command, std::initializer_list<int> data, int16_t state = TX_WAIT_REPLY) {
        Receive(Frame(PKT_REPLY, command, data), state);
    }
    int16_t State() const { return open ? open->State : int16_t(TX_IDLE); }
    QStringList ShownTexts() const {
        QStringList texts;
        for (const ShownBox& b : prompts.Shown()) texts << b.text;
        return texts;
    }

    // A half-page reply for word address `word`, data bytes 0, 1, 2, ...; Length 137 is
    // the address and exactly one half page.
    static QByteArray PageReply(int command, int word, int length = 137) {
        // length + 1 bytes: offsets 0 to length - 1 are counted by L, followed by a zero checksum.
        QByteArray frame(length + 1, '\0');
        frame[0] = char(length);
        frame[5] = char(PKT_REPLY);
        frame[6] = char(command);
        // The word address goes high byte first at offsets 7 and 8. Data fills offsets 9 to length
        // - 1: 128 bytes at the default 137, with values 0 to 127.
        frame[7] = char(word >> 8);
        frame[8] = char(word & 0xFF);
        for (int i = 9; i < length; ++i) frame[i] = char(i - 9);
        return frame;
    }
    // The page read the link waits on.
    void AwaitPage(int command, int word) {
        // A GET with L 9 that names the command and the word address; a page reply is matched
        // against it.
        Await(TX_WAIT_REPLY, Bytes({9, 0, 0, 0, 0, PKT_GET, command, word >> 8, word & 0xFF, 0}));
    }
    // True when the reply ended the read as answered.
    bool PageStored(const QByteArray& reply) {
        ProcessRxPacket(reply);
        // A reply that fails or is ignored leaves some other state, so both read as not stored.
        return State() == TX_REPLY_RECEIVED;
    }
    // What the open transaction asked for (an empty one takes any answer).
    QByteArray request;
    std::unique_ptr<Transaction> open;
};

TEST_F(DispatchTest, DestinationFilter) {
    Reply(0x42, {});
    EXPECT_EQ(State(), TX_REPLY_RECEIVED) << "destination 0";
    Receive(Frame(PKT_REPLY, 0x42, {}, 255), TX_WAIT_REPLY);
    EXPECT_EQ(State(), TX_REPLY_RECEIVED) << "broadcast";
    // The next frame may be arriving while this one is dispatched: its assembly is left alone.
    linkState().SerialRx.State = RX_IN_FRAME;
    Receive(Frame(PKT_REPLY, 0x42, {}, 7), TX_WAIT_REPLY);
    EXPECT_EQ(State(), TX_WAIT_REPLY) << "another station's frame is ignored";
    EXPECT_EQ(linkState().SerialRx.State, RX_IN_FRAME);
    // An ignored frame also asks for no resend.
    EXPECT_FALSE(ResendAsked());
}

TEST_F(DispatchTest, AcknowledgementEndsOnlyACommandWithItsId) {
    // An acknowledgement must carry this id at offset 4 to end the wait.
    linkState().PacketId = 4;
    Receive(Frame(PKT_ACK, 0, {}, 0, 5), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_WAIT_ACK) << "wrong id";
    Receive(Frame(PKT_ACK, 0, {}, 0, 4), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_DONE);
    // An acknowledgement with the right id ends nothing while a request waits for its reply.
    Receive(Frame(PKT_ACK, 0, {}, 0, 4), TX_WAIT_REPLY);
    EXPECT_EQ(State(), TX_WAIT_REPLY) << "a request still waits for its reply";
    Receive(Frame(PKT_ACK, 0, {}, 0, 4), TX_IDLE);
    EXPECT_EQ(State(), TX_IDLE) << "a late second acknowledgement";
    // A fresh wait with the same id is ended again: the earlier late acknowledgement left nothing
    // behind.
    Receive(Frame(PKT_ACK, 0, {}, 0, 4), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_DONE);
}

TEST_F(DispatchTest, AnAcknowledgementNamingAnotherCommandLeavesTheWaitOpen) {
    // The open command is a SET of RESTART_PROCESSES; an acknowledgement is matched against its
    // command byte.
    request = Bytes({7, 0, 0, 0, 0, PKT_SET, CMD_RESTART_PROCESSES, 0});
    Receive(Frame(PKT_ACK, CMD_STOP_PROCESSES, {}), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_WAIT_ACK) << "a late acknowledgement of the stop";
    Receive(Frame(PKT_ACK, CMD_RESTART_PROCESSES, {}), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_DONE);
    // Without a command byte (L = 6) it can name nothing, and answers what is open.
    Receive(Bytes({6, 0, 12, 3, 0, PKT_ACK, 0}), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_DONE);
}

TEST_F(DispatchTest, RefusalsAndRequestsFromTheModule) {
    // A NACK of the date/time request means the module has no clock. The menu closes quietly
    // instead of a box being shown.
    Receive(Frame(PKT_NACK, CMD_DATE_TIME, {}), TX_WAIT_REPLY);
    EXPECT_EQ(State(), TX_REPLY_RECEIVED) << "no clock: the request ends as answered";
    EXPECT_FALSE(host->MenuEnabled(MenuItem::mnuDateTime));
    EXPECT_TRUE(prompts.Shown().isEmpty());
    // Only a waiting request is ended this way; a command awaiting acknowledgement is left to its
    // time-out and shows nothing.
    Receive(Frame(PKT_NACK, CMD_DATE_TIME, {}), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_WAIT_ACK) << "a date/time command just times out";

    // Any other refusal ends the transaction as refused and shows an Unknown Command box. So does
    // a GET or a SET sent by the module.
    Receive(Frame(PKT_NACK, CMD_CFG_SYSTEM, {}), TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_REFUSED);
    Receive(Frame(PKT_GET, 0x10, {}), TX_WAIT_REPLY);
    EXPECT_EQ(State(), TX_REFUSED);
    // A SET from the module while idle shows a box, but no transaction is made up.
    Receive(Frame(PKT_SET, 0x10, {}), TX_IDLE);
    EXPECT_EQ(State(), TX_IDLE) << "the link does not look busy after a refusal while idle";
    ASSERT_EQ(prompts.Shown().size(), 3);
    EXPECT_EQ(prompts.Shown()[0].text, "OMRU received NACK from target - unknown command");
    EXPECT_EQ(prompts.Shown()[0].title, "Unknown Command");
    EXPECT_EQ(prompts.Shown()[0].icon, vbInformation);
    EXPECT_EQ(prompts.Shown()[1].text, "OMRU received GET from target - unknown command");
    EXPECT_EQ(prompts.Shown()[2].text, "OMRU received SET from target - unknown command");

    // Only a refusal of the command waiting, from the station asked, ends it: station 5's answers its own
    // request, given up on; one of a command never sent is said once, however many copies come.
    prompts.Clear();
    // The local module is asked, and a copy of the request was also sent to station 5; station 5's
    // refusal must not answer the local request.
    request = Bytes({8, 0, 0, 0, 0, PKT_GET, CMD_MODULE_INFO, 0});
    const QByteArray toStation5 = Bytes({8, 5, 0, 3, 0, PKT_GET, CMD_MODULE_INFO, 0});
    NoteStationAsked(toStation5, LinkRoute::Serial);
    NoteCopySent(toStation5, LinkRoute::Serial);
    const QByteArray fromStation5 = Bytes({7, 0, 5, 3, 0, PKT_NACK, CMD_MODULE_INFO, 0});
    // Station 5's refusal comes first, then two refusals of RESET_SYSTEM, which was never sent.
    // The wait stays open throughout.
    for (const QByteArray& f : {fromStation5, Frame(PKT_NACK, CMD_RESET_SYSTEM, {}), Frame(PKT_NACK, CMD_RESET_SYSTEM, {})}) {
        Receive(f, TX_WAIT_REPLY);
        EXPECT_EQ(State(), TX_WAIT_REPLY);
    }
    // One box covers both RESET_SYSTEM copies; station 5's refusal shows none.
    EXPECT_EQ(ShownTexts(), QStringList{"OMRU received NACK from target - unknown command"});
    host->SetMenuEnabled(MenuItem::mnuDateTime, true);
    // A date/time refusal from station 5 leaves the local module's menu and wait alone.
    Receive(Bytes({7, 0, 5, 3, 0, PKT_NACK, CMD_DATE_TIME, 0}), TX_WAIT_REPLY);
    EXPECT_TRUE(host->MenuEnabled(MenuItem::mnuDateTime) && State() == TX_WAIT_REPLY) << "station 5 has no clock";
}

// Inside a sequence a refusal only ends the transaction and is recorded: the sequence
// says it once the module is put back. One nobody took is shown as the box would have
// been, when the outermost sequence ends.
TEST_F(DispatchTest, ARefusalInsideASequenceIsRecordedForIt) {
    const QString nack = "OMRU received NACK from target - unknown command";
    {
        // Take returns the first recorded refusal's text and clears it; it is empty while none is
        // held.
        RefusalScope scope;
        EXPECT_EQ(scope.Take(), "") << "nothing refused yet";
        Receive(Frame(PKT_NACK, CMD_PTT_ON, {}), TX_WAIT_ACK);
        EXPECT_EQ(State(), TX_REFUSED);
        Receive(Frame(PKT_GET, 0x10, {}), TX_WAIT_REPLY);
        EXPECT_EQ(State(), TX_REFUSED);
        // Count covers only the refusals that ended a transaction.
        EXPECT_EQ(scope.Count(), 2);
        EXPECT_TRUE(prompts.Shown().isEmpty()) << "no box while the module is held";
        Receive(Frame(PKT_SET, 0x10, {}), TX_IDLE);
        EXPECT_EQ(ShownTexts(), QStringList{"OMRU received SET from target - unknown command"})
            << "one that ended nothing is said at once";
        EXPECT_EQ(scope.Count(), 2);
        EXPECT_EQ(scope.Take(), nack) << "the first one";
    }
    EXPECT_EQ(prompts.Shown().size(), 1) << "taken: not said again";

    prompts.Clear();
    {
        RefusalScope outer;
        {
            // An inner scope that ends with an untaken refusal hands it to the outer scope instead
            // of showing it.
            RefusalScope inner;
            Receive(Frame(PKT_NACK, CMD_RESTART_PROCESSES, {}), TX_WAIT_ACK);
        }
        EXPECT_TRUE(prompts.Shown().isEmpty()) << "handed on to the sequence around it";
        EXPECT_EQ(outer.Count(), 1);
    }
    // The outermost scope shows the untaken refusal when it ends, with the same text, title and
    // icon as a box shown outside any sequence.
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text, nack);
    EXPECT_EQ(prompts.Shown()[0].title, "Unknown Command");
    EXPECT_EQ(prompts.Shown()[0].icon, vbInformation);
}

TEST_F(DispatchTest, EventsAndResendRequests) {
    // The event is dropped and owed no acknowledgement, and the open command is marked for
    // resending.
    Receive(Frame(PKT_EVENT, 1, {0x85}), TX_WAIT_ACK);
    EXPECT_TRUE(ResendAsked()) << "the open command is resent at once";
    EXPECT_FALSE(eventAck().AckPending);
    EXPECT_EQ(State(), TX_WAIT_ACK);
    // An acknowledgement going out is not sent again: it would answer the dropped event.
    Receive(Frame(PKT_EVENT, 1, {0x85}), TX_SEND_ONLY);
    EXPECT_FALSE(ResendAsked());
    EXPECT_FALSE(eventAck().AckPending);

    // Only with nothing open is the event kept, with its acknowledgement owed to the frame's
    // source, station 12.
    Receive(Frame(PKT_EVENT, 1, {0x85}), TX_IDLE);
    EXPECT_TRUE(eventAck().AckPending);
    EXPECT_EQ(eventAck().OwedStations(), QList<int16_t>{12});
    EXPECT_EQ(State(), TX_IDLE);

    // A resend request and the unknown type 0x42 both mark the open request for resending and set
    // serial reception back to RX_HUNT.
    for (int type : {int(PKT_RESEND), 0x42}) {
        Receive(Frame(type, 0, {}), TX_WAIT_REPLY);
        EXPECT_TRUE(ResendAsked()) << type;
        EXPECT_EQ(State(), TX_WAIT_REPLY);
        EXPECT_EQ(linkState().SerialRx.State, RX_HUNT);
    }
}

TEST_F(DispatchTest, CommonExitForEveryReply) {
    // Any accepted reply clears the wait text in panel 3.
    host->SetPanelText(3, "Please wait ...");
    Reply(0x42, {});
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);
    EXPECT_EQ(host->PanelText(3), "");
    // A reply that comes while only an acknowledgement is awaited.
    Reply(CMD_INPUT_STATUS, {2, 0xA5}, TX_WAIT_ACK);
    EXPECT_EQ(State(), TX_WAIT_ACK) << "an unrequested reply leaves the transaction alone";
    EXPECT_NE(target().StatusGroup, 2) << "and stores nothing";
    EXPECT_NE(target().StatusBits, 0xA5);
}

// A frame that comes while an earlier one waits in a box leaves the earlier one whole: two
// temperature replies do not end as a mix, and two events are owed to their own stations.
TEST_F(DispatchTest, AFrameArrivingInsideAnotherFramesBoxLeavesItWhole) {
    const QByteArray first = Frame(PKT_REPLY, CMD_TEMP_STATUS, {0, 40, 1, 0xFF, 0xFF, 50, 1, 60, 1, 70, 1, 80, 1, 90, 1, 99, 1});
    const QByteArray second = Frame(PKT_REPLY, CMD_TEMP_STATUS, {0, 10, 2, 20, 2, 30, 2, 40, 2, 50, 2, 60, 2, 70, 2, 80, 2});
    // Goes through the link client, as a frame off the serial line would, rather than straight to
    // the dispatcher.
    const auto deliver = [](const QByteArray& f) { linkClient().FrameReceived(f, LinkRoute::Serial); };
    Await(TX_WAIT_REPLY);
    deliver(first);
    // The readings of the first reply handled alone, used as the reference for the nested case.
    const auto alone = target().TempReadings;
    ASSERT_EQ(prompts.Shown().size(), 1) << "the out-of-range reading's box";

    prompts.Clear();
    Await(TX_WAIT_REPLY);
    bool once = true;
    // The second reply is delivered once, from inside the box the first reply opens.
    prompts.WhileShowing([&](const ShownBox&) {
        if (std::exchange(once, false)) deliver(second);
    });
    deliver(first);
    EXPECT_EQ(target().TempReadings, alone) << "the second reply answers nothing open";
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);

    // Two events, the event log failing on the first: each is owed its own acknowledgement.
    prompts.Clear();
    // With the event log on, handling the first event shows a box, and the second event is
    // delivered from inside it.
    eventMonitor().EventLogOn = true;
    QByteArray fromTwo = Frame(PKT_EVENT, 1, {3});
    fromTwo[FRAME_SOURCE] = 2;
    QByteArray fromOne = Frame(PKT_EVENT, 1, {4});
    fromOne[FRAME_SOURCE] = 1;
    once = true;
    prompts.WhileShowing([&](const ShownBox&) {
        if (std::exchange(once, false)) deliver(fromTwo);
    });
    // Nothing is open, so each event is kept and owed an acknowledgement.
    Await(TX_IDLE);
    deliver(fromOne);
    // The callback is cleared so that later boxes deliver nothing.
    prompts.WhileShowing({});
    QList<int16_t> owed = eventAck().OwedStations();
    std::sort(owed.begin(), owed.end());
    EXPECT_EQ(owed, (QList<int16_t>{1, 2}));
    // One box in all: the nested event showed none.
    EXPECT_EQ(prompts.Shown().size(), 1);
}

// The box an out-of-range first reading opens lets the link go on: a module frame and a
// radio text handled while it is up leave the reply's other readings as the module sent
// them, not read from whatever came last.
TEST_F(DispatchTest, ReadingsAfterAnOverflowBoxAreTheReplysOwn) {
    // Codes 0x8000 (out of range), 32, 511, 50, 1, 0, 400, 200.
    const QByteArray reply = Frame(PKT_REPLY, CMD_TEMP_STATUS, {3, 0x00, 0x80, 32, 0, 0xFF, 0x01, 50, 0, 1, 0, 0, 0,
                                                                0x90, 0x01, 200, 0});
    // The event has as many data bytes as the reply, so readings taken from the last frame handled
    // would show up in the results.
    const QByteArray event = Frame(PKT_EVENT, EVENT_CLASS_CONTACT, {0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C,
                                                                    0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94});
    // A data message whose frame was damaged on the air: long enough to reach past the
    // reply's last reading, and handed to nobody.
    const QByteArray radio = char(STX) + QByteArray("G1001000") + "0E0000030201AAAABBBBCCCCDDDD11" + char(ETX);
    int boxes = 0;
    prompts.WhileShowing([&](const ShownBox&) {
        // Only the first box delivers, so a box opened by the nested frames cannot nest further.
        if (boxes++ > 0) return;
        linkClient().FrameReceived(event, LinkRoute::Serial);
        ParseFleetSyncInput(radio);
    });
    Await(TX_WAIT_REPLY);
    linkClient().FrameReceived(reply, LinkRoute::Serial);
    prompts.WhileShowing({});

    ASSERT_EQ(boxes, 1) << "the overflow's box only";
    EXPECT_TRUE(prompts.Shown()[0].text.contains("Description: Overflow"));
    EXPECT_TRUE(prompts.Shown()[0].text.endsWith("Source Command: 2")) << "the reply's packet type";
    const TargetState& t = target();
    // The out-of-range first code is stored as 32767, as an absent reading is.
    EXPECT_EQ(t.TempReadings[0], 32767);
    // Tenths of a degree at five per code, with codes of 256 and up negative. Code 511 is -1,
    // giving -5; 400 is -112, giving -560; 200 gives 1000.
    const int16_t sent[7] = {160, -5, 250, 5, 0, -560, 1000};
    for (int c = 1; c < 8; ++c) EXPECT_EQ(t.TempReadings[c], sent[c - 1]) << "channel " << c + 1;
    EXPECT_EQ(t.StatusGroup, 3);
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);
    EXPECT_TRUE(ResendAsked()) << "the event came while the request was open";
}

TEST_F(DispatchTest, ModuleInformationOfAKorvel) {
    config().AnalogConfigTable[5].Present[0] = true;
    // Data starts at offset 7: identity 0x23, firmware 0x31, then 0x35 at offset 9. Its low nibble
    // gives options 5, its high nibble a child count of 3, and the whole byte the boot loader
    // version.
    Reply(CMD_MODULE_INFO, {0x23, 0x31, 0x35, 0x12, 0x40, 0x0F, 0x81});
    const TargetState& t = target();
    EXPECT_EQ(t.TargetIdentity, 0x23);
    EXPECT_EQ(t.TargetFirmwareVersion, 0x31);
    EXPECT_EQ(t.TargetOptions, 5);
    EXPECT_EQ(t.BootLoaderVersion, 0x35);
    EXPECT_EQ(t.ChildCount, 3);
    EXPECT_EQ(t.TargetModuleMode, 2);
    EXPECT_EQ(t.ExpansionBoardMask, 0x40);
    EXPECT_EQ(t.ModuleDebugFlags, 0x0F);
    EXPECT_EQ(t.TempSensorInfo, 0x81);
    // In the columns checked, a group is present exactly when its number is at most the child
    // count. Here that is the module plus three children, so group 5's earlier mark is cleared.
    for (int g = 0; g < GROUPS; ++g) {
        EXPECT_EQ(config().AnalogConfigTable[g].Present[7], g <= 3) << g;
        EXPECT_EQ(config().ContactInputTable[g].Present[0], g <= 3) << g;
    }
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);
}

TEST_F(DispatchTest, ABootLoaderReportsItsVersionAndLeavesTheStationAlone) {
    target().ChildCount = 2;
    config().AnalogConfigTable[2].Present[0] = true;
    // Byte 9 is the boot loader's version (8.1 here), not a count of child modules.
    Reply(CMD_MODULE_INFO, {0x03, 0x00, 0x81, 0, 0, 0, 0});
    // Identity 0x03 is a boot loader: no box is shown, and the child count and present groups are
    // kept.
    EXPECT_TRUE(prompts.Shown().isEmpty());
    EXPECT_EQ(target().TargetIdentity, 0x03);
    EXPECT_EQ(target().BootLoaderVersion, 0x81);
    EXPECT_EQ(target().ChildCount, 2);
    EXPECT_TRUE(config().AnalogConfigTable[2].Present[0]);
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);
}

TEST_F(DispatchTest, ModuleInformationOfAPellarFollowsItsBoards) {
    target().PellarDevice = true;
    // A Pellar has no children, whatever offset 9 holds; its present groups follow the board byte
    // 0x13 at offset 11 instead.
    Reply(CMD_MODULE_INFO, {0x23, 0x3F, 0x35, 0x02, 0x13, 0, 0});
    EXPECT_EQ(target().ChildCount, 0);
    const bool analog[GROUPS] = {true, true, true, false, false, true, false, false};
    const bool contact[GROUPS] = {true, true, false, false, false, false, false, false};
    for (int g = 0; g < GROUPS; ++g) {
        EXPECT_EQ(config().AnalogConfigTable[g].Present[3], analog[g]) << g;
        EXPECT_EQ(config().ContactInputTable[g].Present[3], contact[g]) << g;
    }
}

TEST_F(DispatchTest, MoreThanSevenChildModulesIsRefused) {
    target().ChildCount = 2;
    // 0x92 at offset 9 is a count of 9, above the 7 allowed.
    Reply(CMD_MODULE_INFO, {0x23, 0x31, 0x92, 0x02, 0, 0, 0});
    EXPECT_EQ(State(), TX_REFUSED) << "the request fails, so the connection is not used";
    EXPECT_EQ(target().ChildCount, 2);
    EXPECT_EQ(target().TargetIdentity, 0) << "nothing of the reply is stored";
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text,
              "The target reports 9 child modules. At most 7 child modules are supported, so this "
              "connection cannot be used.");
}

TEST_F(DispatchTest, ShortOrOutOfRangeRepliesFailAndStoreNothing) {
    // Three data bytes where seven are read: the reply fails with a subscript error box that has
    // no icon.
    Reply(CMD_MODULE_INFO, {0x23, 0x31, 0x35});
    EXPECT_EQ(State(), TX_REFUSED);
    EXPECT_EQ(target().TargetIdentity, 0);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text,
              "An unexpected error has occured: \r\nError number: 9\r\nDescription: Subscript out of range\r\n"
              "Location: frmMain\r\nProcedure: ProcessStatusPacket\r\nSource Command: 2");
    EXPECT_EQ(prompts.Shown()[0].icon, 0);

    config().AnalogConfigTable[0].LiveValue[0] = 77;
    // A refused block stores nothing, so group 0's live value keeps its 77.
    Reply(CMD_ANALOG_STATUS, {8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(State(), TX_REFUSED) << "group 8 does not exist";
    EXPECT_EQ(config().AnalogConfigTable[0].LiveValue[0], 77);

    // Child numbers run from 1: child 1 fills ChildModuleList[0] and child 8 the last entry, so 0
    // and 9 are refused.
    for (int child : {0, 9}) {
        Reply(CMD_CHILD_INFO, {child, 1, 2, 3, 4, 5, 6, 7});
        EXPECT_EQ(State(), TX_REFUSED) << child;
    }
    Reply(CMD_CFG_INPUTS, {9});
    EXPECT_EQ(State(), TX_REFUSED) << "a block shorter than its layout";
    Reply(CMD_DATE_TIME, {1, 2, 3});
    EXPECT_EQ(State(), TX_REFUSED);
    // The clock keeps the year 2000 it starts with.
    EXPECT_EQ(target().ModuleClock.year, 2000);
    // One box per refusal: the module information, the analog group, two child numbers, the input
    // block and the date/time.
    EXPECT_EQ(prompts.Shown().size(), 6);
}

TEST_F(DispatchTest, LiveValuesClockAndLogger) {
    // Only two readings' worth of bytes, where eight readings are owed.
    Reply(CMD_ANALOG_STATUS, {2, 0x34, 0xF2, 0xFF, 0x0F});
    EXPECT_EQ(State(), TX_REFUSED) << "eight readings are owed";
    // Readings are twelve bits, low byte first: 0x34 and 0xF2 give 0x234, which is 564, and 0xFF
    // and 0x0F give 4095.
    Reply(CMD_ANALOG_STATUS, {2, 0x34, 0xF2, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(config().AnalogConfigTable[2].LiveValue[0], 564) << "the high nibble of the second byte is dropped";
    EXPECT_EQ(config().AnalogConfigTable[2].LiveValue[1], 4095);

    // Day, month, two-digit year counted from 2000, hour, minute, second.
    Reply(CMD_DATE_TIME, {31, 12, 16, 23, 59, 58});
    EXPECT_EQ(target().ModuleClock.year, 2016);
    EXPECT_EQ(target().ModuleClock.day, 31);
    EXPECT_EQ(target().ModuleClock.second, 58);
    EXPECT_TRUE(host->MenuEnabled(MenuItem::mnuDateTime));
    // The same reply from a Pellar closes the date/time menu.
    target().PellarDevice = true;
    Reply(CMD_DATE_TIME, {1, 1, 20, 0, 0, 0});
    EXPECT_FALSE(host->MenuEnabled(MenuItem::mnuDateTime));

    // Two bytes, low byte first: 0x00 then 0x80 is 32768.
    Reply(CMD_SAMPLE_COUNT, {0x00, 0x80});
    EXPECT_EQ(loggerData().SampleLogCount, 32768) << "counts are unsigned";
    Reply(CMD_MINMAX_COUNT, {0xFF, 0xFF});
    EXPECT_EQ(loggerData().MinMaxLogCount, 65535);
    EXPECT_TRUE(prompts.Shown().size() == 1) << "no overflow box";

    // The running flag follows the reply's data byte, not the command: a stop reply of 3 leaves
    // the logger running, and a start reply of 0 leaves it stopped.
    Reply(CMD_LOGGER_STOP, {3});
    EXPECT_TRUE(loggerData().LoggerRunning);
    Reply(CMD_LOGGER_START, {0});
    EXPECT_FALSE(loggerData().LoggerRunning);

    // Built from an empty frame: the checksum is chopped, 52 data bytes are appended from offset
    // 7, and then the length and checksum are set again.
    QByteArray timers = Frame(PKT_REPLY, CMD_LOGGER_TIMERS, {});
    timers.chop(1);
    for (int i = 0; i < 52; ++i) timers.append(char(i == 0 ? 0x56 : i == 1 ? 0x34 : i == 2 ? 0x12 : 100 + i));
    timers[0] = char(timers.size());
    timers.append(char(0));
    Receive(timers, TX_WAIT_REPLY);
    // The first three data bytes, low byte first, make the 24-bit timer 0x123456.
    EXPECT_EQ(loggerData().LoggerTimers[0], 0x123456);
    // The setting bytes start at data byte 27, which is frame offset 34 with value 127, and run to
    // offset 58.
    EXPECT_EQ(loggerData().LoggerSettingBytes[0], 100 + 27) << "frame byte 34";
    EXPECT_EQ(loggerData().LoggerSettingBytes[24], 100 + 51) << "frame byte 58";
}

TEST_F(DispatchTest, TemperatureReadings) {
    // Code 0x7FFF marks an absent sensor; it is stored as it is, with no box.
    Reply(CMD_TEMP_STATUS, {0, 0xFF, 0x7F, 0x20, 0x00, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(target().TempReadings[0], 32767) << "absent, not converted";
    EXPECT_EQ(target().TempReadings[1], 160) << "code 32 is 16.0 degrees";
    EXPECT_EQ(target().TempReadings[2], -5) << "code 511 is -0.5 degrees";
    EXPECT_TRUE(prompts.Shown().isEmpty());
    // Code 0x8000 is out of range: a box names the overflow, and the stored value stays 32767.
    Reply(CMD_TEMP_STATUS, {0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(target().TempReadings[0], 32767) << "no made-up temperature for a code out of range";
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_TRUE(prompts.Shown()[0].text.contains("Error number: 6\r\nDescription: Overflow"));
}

TEST_F(DispatchTest, DeviceTypeChildInformationAndFleetSyncSubBlock) {
    // A nonzero second data byte means the device is not a Pellar; the last four bytes are the
    // Pellar version.
    Reply(CMD_DEVICE_TYPE, {0, 1, 0, 0, 7, 8, 9, 10});
    EXPECT_FALSE(target().PellarDevice);
    Reply(CMD_DEVICE_TYPE, {0, 0, 0, 0, 7, 8, 9, 10});
    EXPECT_TRUE(target().PellarDevice);
    EXPECT_EQ(target().PellarVersion[0], 7);
    EXPECT_EQ(target().PellarVersion[3], 10);

    // Child 1 lands at index 0. 0x57 gives options 7 from its low nibble and 5 from its high
    // nibble, 0x32 gives mode 2, and the last byte gives the temperature sensors.
    Reply(CMD_CHILD_INFO, {1, 0x23, 0x31, 0x57, 0x32, 0x11, 0x22, 0x33});
    const ChildModuleInfo& c = target().ChildModuleList[0];
    EXPECT_EQ(c.Identity, 0x23);
    EXPECT_EQ(c.Options, 7);
    EXPECT_EQ(c.OptionsHigh, 5);
    EXPECT_EQ(c.ModuleMode, 2);
    EXPECT_EQ(c.TempSensors, 0x33);
    Reply(CMD_CHILD_INFO, {8, 0x24, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(target().ChildModuleList[7].Identity, 0x24);

    config().FleetSyncConfig.Ccb1 = 0x81;
    // Of a fleet sub-block reply only the status group is stored; the configuration's Ccb1 is not
    // overwritten.
    Reply(CMD_CFG_FLEETSYNC, {5, 1, 2, 3});
    EXPECT_EQ(target().StatusGroup, 5);
    EXPECT_EQ(config().FleetSyncConfig.Ccb1, 0x81);
    EXPECT_EQ(State(), TX_REPLY_RECEIVED);
}

TEST_F(DispatchTest, FlashPageReplyIsStoredOnlyForThePageAskedFor) {
    // ClearFlashImage fills every byte with 0xFF, the value an unwritten byte reads as below.
    ClearFlashImage();
    AwaitPage(CMD_FLASH_PAGE_LOW, 0x10);
    // Word 0x10 is byte 0x20, so the 128 bytes land at 0x20 to 0x9F, with 0xFF on either side.
    EXPECT_TRUE(PageStored(PageReply(CMD_FLASH_PAGE_LOW, 0x10)));
    EXPECT_EQ(FlashImage()[0x1F], 0xFF);
    EXPECT_EQ(FlashImage()[0x20], 0);
    EXPECT_EQ(FlashImage()[0x9F], 127);
    EXPECT_EQ(FlashImage()[0xA0], 0xFF);
    AwaitPage(CMD_FLASH_PAGE_HIGH, 0xFFC0);  // the last half page of the image
    // Word 0xFFC0 is byte 0x1FF80, so this half page ends at 0x1FFFF, the image's last byte.
    EXPECT_TRUE(PageStored(PageReply(CMD_FLASH_PAGE_HIGH, 0xFFC0)));
    EXPECT_EQ(FlashImage()[0x1FFFF], 127);

    ClearFlashImage();
    // Another address, another command, a short or long reply, a reply nobody waits for,
    // a half page past the end: nothing lands anywhere, and the read ends as failed.
    // Another page's answer is stale: ignored, the read still waits for its own.
    for (const int word : {0x50, 0x0040}) {
        AwaitPage(CMD_FLASH_PAGE_HIGH, 0xFFC0);
        EXPECT_FALSE(PageStored(PageReply(CMD_FLASH_PAGE_HIGH, word)));
        EXPECT_EQ(State(), TX_WAIT_REPLY);
    }
    EXPECT_TRUE(prompts.Shown().isEmpty());
    AwaitPage(CMD_FLASH_PAGE_LOW, 0x10);
    // A reply naming the other command is not this read's, so nothing is stored.
    EXPECT_FALSE(PageStored(PageReply(CMD_FLASH_PAGE_HIGH, 0x10)));
    // A length one short or one over is refused.
    for (const int length : {136, 138}) {
        AwaitPage(CMD_FLASH_PAGE_LOW, 0x10);
        EXPECT_FALSE(PageStored(PageReply(CMD_FLASH_PAGE_LOW, 0x10, length))) << length;
    }
    // While an acknowledgement rather than a reply is awaited, the page is not taken.
    Await(TX_WAIT_ACK, Bytes({9, 0, 0, 0, 0, PKT_GET, CMD_FLASH_PAGE_LOW, 0, 0x10, 0}));
    PageStored(PageReply(CMD_FLASH_PAGE_LOW, 0x10));
    // Word 0xFFC1 starts at byte 0x1FF82, so its 128 bytes would run to 0x20001, past the end.
    AwaitPage(CMD_FLASH_PAGE_LOW, 0xFFC1);
    EXPECT_FALSE(PageStored(PageReply(CMD_FLASH_PAGE_LOW, 0xFFC1)));
    // No byte was written by any of the refused replies.
    EXPECT_TRUE(std::all_of(FlashImage().begin(), FlashImage().end(), [](uint8_t b) { return b == 0xFF; }));
}

} // namespace
