// The mailbox: one word at a time from one thread to another, with a
// hand-shake so that a word is never overwritten before it is received.
#include "kernel/OS.h"

volatile uint32_t MailBox;
Sema4Type MailBoxBoxFree;
Sema4Type MailBoxValidData;

// Start-up: the box is empty and free.
void OS_MailBox_Init(void) {
  OS_InitSemaphore(&MailBoxValidData, 0);
  OS_InitSemaphore(&MailBoxBoxFree, 1);
}

// The sending thread; waits until the previous word has been received.
void OS_MailBox_Send(uint32_t data) {
  OS_bWait(&MailBoxBoxFree);
  MailBox = data;
  OS_bSignal(&MailBoxValidData);
}

// The receiving thread; waits until a word has been sent.
uint32_t OS_MailBox_Recv(void) {
  OS_bWait(&MailBoxValidData);
  const uint32_t data = MailBox;
  OS_bSignal(&MailBoxBoxFree);
  return data;
}
