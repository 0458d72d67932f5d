/*
 * Turns a sense code (ASC in the high byte, ASCQ in the low byte) into one sentence for the user.
 * The wording depends on what the engine was doing when the error came (writing or closing,
 * erasing or formatting, or verifying) and on the medium type. Media helpers choose between "must
 * be erased" and "probably unusable" for a disc left half written. Codes without their own case
 * get a generic sentence built around SenseDescription.
 */
#include "qvr/data/sense_advice.h"

#include "qvr/data/media_type.h"
#include "qvr/data/sense_text.h"

namespace qvr::data {

namespace {

// Decides the advice after a failed burn: these media can be erased and reused, any other is
// reported as probably unusable.
bool Rewritable(uint8_t media) {
  switch (media) {
    case MediaCdRw:
    case MediaDvdRam:
    case MediaDvdRwRestricted:
    case MediaDvdRwSequential:
    case MediaDvdPlusRw:
    case MediaBdRe:
    case MediaHdDvdRam:
    case MediaDdcdRw:
      return true;
    default:
      return false;
  }
}

// "this CD-R" or "the disc" when the medium is not known.
std::string ThisMedium(uint8_t media) { return media == MediaNone ? "the disc" : "this " + MediaTypeName(media); }

// What a disc left half written is good for now.
std::string LeftHalfWritten(uint8_t media) {
  if (Rewritable(media)) return ThisMedium(media) + " must be erased before it can be written again";
  return ThisMedium(media) + " is probably unusable";
}

// Closing counts as burning too, since a failure then also leaves the disc half written.
bool Burning(TComponentStatus during) {
  return during == TComponentStatus::Writing || during == TComponentStatus::Closing;
}

}  // namespace

std::string SenseSentence(uint16_t code, TComponentStatus during, uint8_t media) {
  // Code 0 means no error and yields an empty string.
  if (code == 0) return {};
  const uint8_t asc = static_cast<uint8_t>(code >> 8), ascq = static_cast<uint8_t>(code & 0xFF);
  // The three flags test distinct statuses, so at most one is true; any other status, such as
  // Importing or Idle, takes the plain wording.
  const bool burning = Burning(during);
  const bool erasing = during == TComponentStatus::Erasing || during == TComponentStatus::Formatting;
  const bool reading = during == TComponentStatus::Verifying;
  switch (asc) {
    case 0x3A:  // medium not present
      // Removal mid-burn names the loss; mid-erase or mid-verify only asks for a repeat.
      if (burning) return "The disc was removed while it was being written; " + LeftHalfWritten(media) + ".";
      if (erasing) return "The disc was removed while it was being erased; insert it again and erase it once more.";
      if (reading) return "The disc was removed while it was being read; insert it again and repeat the verification.";
      return "There is no disc in the drive. Insert a disc and try again.";
    case 0x04:  // not ready
      // ASCQ picks among waiting messages; any other ASCQ gets the open-and-close-the-tray advice.
      if (ascq == 0x01) return "The drive is still getting the disc ready. Wait a few seconds and try again.";
      if (ascq == 0x04) return "The drive is still formatting the disc. Wait until it has finished, then try again.";
      if (ascq == 0x07 || ascq == 0x08)
        return "The drive is still busy with an earlier operation. Wait until it has finished, then try again.";
      return "The drive is not ready. Wait until its light stops flashing and try again; if it stays this way, "
             "open and close the tray.";
    case 0x3E:
      return "The drive is still starting up. Wait a moment and try again.";
    case 0x28:
      return "The disc was changed while the drive was in use. Check that the right disc is in the drive and start "
             "again.";
    case 0x29:
      if (burning) return "The drive was reset while the disc was being written; " + LeftHalfWritten(media) + ".";
      return "The drive was reset (power loss or a bus reset). Try again.";
    case 0x0C:  // write error
      // ASCQ 0x09 adds underrun advice; every other ASCQ under 0x0C gets the speed-or-brand
      // advice, both with the half-written outcome.
      if (ascq == 0x09)
        return "The drive ran out of data while writing (buffer underrun); " + LeftHalfWritten(media) +
               ". Turn on buffer underrun protection or burn at a lower speed.";
      return "The drive could not write to the disc; " + LeftHalfWritten(media) +
             ". Try a lower write speed or discs of another brand.";
    case 0x73:  // CD control / power calibration area
      // ASCQ 0x01 to 0x05 each have a message; other ASCQs fall to the general CD control
      // sentence.
      if (ascq == 0x01)
        return "The power calibration area of " + ThisMedium(media) +
               " is almost full: only a few more sessions can be written to it.";
      if (ascq == 0x02)
        return "The power calibration area of " + ThisMedium(media) +
               " is full: the drive cannot calibrate its laser for it any more. Use a new disc.";
      if (ascq == 0x03)
        return "The drive could not calibrate its laser for " + ThisMedium(media) +
               " (power calibration error). Try a lower write speed or discs of another brand.";
      if (ascq == 0x04 || ascq == 0x05)
        return "The disc's program memory area is full or could not be updated; " + ThisMedium(media) +
               " cannot take another session.";
      return "The drive reported a CD control error. Try again at a lower speed or with another disc.";
    case 0x72:
      return "The drive could not close the session; " + ThisMedium(media) +
             " may not be readable in other drives. Try to read it; if that fails, use a new disc.";
    case 0x30:  // incompatible medium
      // ASCQ 0x01 and 0x02 mean unreadable, 0x06 unformattable; any other ASCQ is read as not
      // writable.
      if (ascq == 0x01 || ascq == 0x02)
        return "The drive cannot read " + ThisMedium(media) + ": its format is unknown to the drive.";
      if (ascq == 0x06) return "The drive cannot format " + ThisMedium(media) + ". Use a disc this drive can format.";
      return "The drive cannot write " + ThisMedium(media) + ". Use a kind of disc this drive supports.";
    case 0x31:
      return "The format of " + ThisMedium(media) + " is damaged. " +
             (Rewritable(media) ? "Erase or format it again." : "Use a new disc.");
    case 0x27:
      return "The disc is write-protected: it is closed, or the drive cannot write this kind of disc. Use a blank or "
             "appendable disc.";
    case 0x21:
    case 0x63:
      return "The drive refused to write at this position: " + ThisMedium(media) +
             " is full or closed. Use a blank disc or one with enough free space.";
    case 0x20:
    case 0x24:
    case 0x26:
      // These codes quote SenseDescription in parentheses, with advice that depends on whether a
      // burn, an erase or neither was under way.
      if (burning)
        return "The drive refused a setting of this burn (" + SenseDescription(code) +
               "). Try another write speed; if it happens again, the drive does not support this way of writing "
               "with " + ThisMedium(media) + ".";
      if (erasing)
        return "The drive refused to erase " + ThisMedium(media) + " this way (" + SenseDescription(code) +
               "). Try the other kind of erase (quick or full).";
      return "The drive refused a command (" + SenseDescription(code) +
             "). Try again; if it happens again, the drive does not support it with " + ThisMedium(media) + ".";
    case 0x2C:
      return "The drive refused the order of the commands (command sequence error). Take the disc out, put it back "
             "and try again.";
    case 0x11:
    case 0x15:
    case 0x57:
      return "The drive could not read " + ThisMedium(media) +
             "; it may be scratched, dirty or badly written. Clean it and try again.";
    case 0x44:
    case 0x08:
      return "The drive reported an internal failure. Switch it off and on (or reconnect it) and try again.";
    case 0x53:
      return "The drive could not load or eject the disc. Check the tray and try again.";
    default:
      break;
  }
  // Fallback for unlisted ASCs. With an empty description and no burn, this gives "The drive
  // reported an error. Try again; if it happens again, try another disc or a lower speed."
  const std::string description = SenseDescription(code);
  return "The drive reported an error" + (description.empty() ? std::string() : " (" + description + ")") +
         (burning ? "; " + LeftHalfWritten(media) + "." : ".") + " Try again; if it happens again, try another disc or a lower speed.";
}

}  // namespace qvr::data
